 select NULL as FCHECK,* from cqproduct  where IfNull(FHide,0)=0 order by FIndex,FModelID asc 
