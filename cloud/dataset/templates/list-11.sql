 select * from V_CUSTOMER  where IfNull(FHide,0)=0 order by FIndex,FItemID asc 
