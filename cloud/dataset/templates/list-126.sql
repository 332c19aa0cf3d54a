 select * from cqproduct  where IfNull(FHide,0)=0 order by FCPNAME,FCPXHGG,FMODELID,FINDEX 
